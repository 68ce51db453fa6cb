// The preflight's checks, one per start-up step of the show, in its order.
#pragma once

// The data folder; false when there is none to read from.
bool check_data_folder();
// The processor test the show makes first.
void check_processor();
// The three backgrounds and the font atlas, each file on its own, then
// through the show's own loading steps.
void check_pictures();
// Draws a pass of the show and says how readable each page and heading is.
void check_contrast();
// Opens the show's fullscreen display as it would and says what it got;
// true when it is open (close_display takes it down).
bool check_display();
void close_display();
// The sound device and (when there is a data folder) the module, through
// the show's own music steps.
void check_music(bool with_module);
