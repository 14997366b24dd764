#pragma once
// Completes the settings file name given on the command line.
//
// A name with a directory part ("d:\\set\\abc", "a:abc") moves the macro
// directory there, so the files written at the end go there too; a name
// without one is looked for in the macro directory. A name without an
// extension gets ".mac": "abc" in "c:\\hvq\\mac\\" is "c:\\hvq\\mac\\abc.mac".
// A name whose directory or whole path would not fit ends the program.
void complete_settings_path();
