// The preflight's findings: one line each, marked ok, note, warning or
// problem, and the count that decides the verdict. A note is a weakness
// that only the show file can mend: said, never counted.
#pragma once

enum Finding { FOUND_OK, FOUND_WARNING, FOUND_PROBLEM, FOUND_NOTE };

// Prints "<mark> <topic>: <text>" on standard output.
void say(Finding finding, const char *topic, const char *format, ...)
    __attribute__((format(printf, 3, 4)));

int problems_found();
int warnings_found();

// Library chatter on stderr (audio and video back-ends probing what is
// there) is held back between these two calls; the findings are ours.
void hush_libraries();
void unhush_libraries();
