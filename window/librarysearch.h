#ifndef LIBRARYSEARCH_H
#define LIBRARYSEARCH_H

// Libraries that the program loads once running (the toolkit's plugins and what they load) come
// only from the program's own folder and the system's, never from the current folder or PATH,
// where anyone could have put a library of the same name. Does nothing where the loader never
// looks in those (Linux: the program has no library path of its own).
void keepLibrarySearchToProgramAndSystem();

#endif
