#ifndef WINDOW_PAGESCREENREADER_H
#define WINDOW_PAGESCREENREADER_H

// What a screen reader in the browser is told: the page's own accessible layer over the canvas
// the toolkit draws on, from the window's first drawing on, with no step to turn it on.
//
// The toolkit's own layer for the browser waits behind an English button, names an edit in an
// attribute that no screen reader reads, never moves the page's focus (it stays on the hidden
// input the toolkit types through) and drops announcements. This one, fed by the same
// accessibility events as every desktop's screen reader:
// - moves the page's focus with the window's: onto a button of its own for each push button, and
//   onto the toolkit's hidden input, named and described as the box, for the answer box, so that
//   what a screen reader says of a focus move is what Orca says on the desktop;
// - keeps every label and picture as text that can be read back, shown and hidden with it;
// - says every announcement (the verdicts, the refusal) through a live region, every time.
// Installed before the window is made, so that the screen-reader hooks pass it what they pass on.
void installPageScreenReader();

#endif // WINDOW_PAGESCREENREADER_H
