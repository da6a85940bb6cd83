// vexoengine: the engine launcher (see launcher.h).
#include <clocale>

#include "launcher.h"

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "C");
    std::vector<std::string> args(argv + 1, argv + argc);
    return vexoengine::launch(args);
}
