// The OLAP generator class: reads the cube file the warehouse builder wrote
// and prints the OLAP applet's parameter lines.
//
// The cube is named by the runtime properties DBPARAM (the structure file;
// its folder holds the cube) and DBNAME (the cube name). Arguments: the
// OLAP home, the user and the password in login cookie form (not read).
// Prints "<applet>", then
//   <param name=database value="NAME">, <param name=dimcount value="N">,
//   per dimension i <param name=dimI value="..."> and
//   <param name=membersI value="m1;m2;...">, <param name=measures value=...>,
//   <param name=totals value=...> (grand totals),
// and "</applet>"; values are escaped as applet texts. A cube that cannot
// be read gives "Error: ..." as the first line and status 1.
#pragma once

#include <string>
#include <vector>

namespace vexoengine {

int olap_generator_main(const std::vector<std::string>& args);

}  // namespace vexoengine
