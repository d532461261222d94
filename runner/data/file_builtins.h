// The file group of built-ins: binary and text files in numbered slots
// (1 to 31, a table for each), whole-file operations, directories and their
// listings, file attributes and names, command-line parameters, environment
// variables, CSV grids and zip extraction. Every name passes the sandbox;
// an open file lives in memory and reaches the disk when it is closed.
#pragma once

// Registers the group in its fixed order: the binary and text file
// built-ins, whole files, directories, listings, attributes, file names,
// parameters, environment_get_variable, then the INI, HTTP and JSON
// built-ins, zip_unzip and load_csv. Every slot starts free.
void File_RegisterFunctions();

// The end of the process: open binary files are written back and closed;
// text files, the listing and the INI file are dropped unwritten, and the
// asynchronous requests still in the list are deleted undelivered.
void File_CloseAll();
