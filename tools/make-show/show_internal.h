// Helpers the reader, the checks and the tests share.
#pragma once
#include <string>
#include <vector>

#include "show.h"

// s without its leading and trailing spaces and tabs.
std::string trim(const std::string &s);

// Letters to insert, delete or change to turn a into b.
size_t edit_distance(const std::string &a, const std::string &b);

// Follows the steps through the credits and the loop's passes: the table's
// size, the heading's handle, a loop that never waits, texts off the screen.
void check_show(const Show &show, std::vector<Note> *notes);
