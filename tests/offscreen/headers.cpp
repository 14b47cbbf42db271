// Nothing of its own: the target offscreen_headers, which precompiles the toolkit's headers
// for the offscreen tests, needs one source to build them with.
