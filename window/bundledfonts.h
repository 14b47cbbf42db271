#ifndef WINDOW_BUNDLEDFONTS_H
#define WINDOW_BUNDLEDFONTS_H

// Makes the fonts that come with the drill known to the toolkit, where the system has none of its
// own to offer: in the browser. Before the window is made.
void addBundledFonts();

#endif // WINDOW_BUNDLEDFONTS_H
