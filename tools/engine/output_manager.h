// The output manager class: turns a run's CSV file and definition into a
// PDF table (output kinds other than 11 and 12) or an XML document (11 row
// form, 12 column form).
#pragma once

#include <string>
#include <vector>

namespace vexoengine {

// Arguments: user, definition path, CSV path, home folder, result path,
// output kind. The XML forms are written to the result path with a ".pdf"
// ending replaced by ".xml" (the file the server announces for them).
// Messages, one per line, go to standard output; "Error: ..." lines tell a
// failure. 0 when the result was written, 1 when it was not, 2 for a wrong
// argument list.
int output_manager_main(const std::vector<std::string>& args);

}  // namespace vexoengine
