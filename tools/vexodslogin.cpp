// vexodslogin: writes a login line for a SQLite data source.
//
//   vexodslogin [-i ITERATIONS] ALIAS USER  < password
//
// Reads the password from the first line of standard input (never from the
// command line, where other users could see it) and prints
//   ALIAS login USER pbkdf2-sha256$ITERATIONS$SALT$KEY
// to standard output, ready to be appended to the data-source file.
// Exit status 0 on success, 2 on a usage error, 1 when no line was made.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "datasources.h"

int main(int argc, char** argv) {
    unsigned iterations = 100000;
    int i = 1;
    if (i + 1 < argc && std::strcmp(argv[i], "-i") == 0) {
        char* end = nullptr;
        unsigned long n = std::strtoul(argv[i + 1], &end, 10);
        if (!end || *end || n == 0 || n > 10000000) {
            std::fprintf(stderr, "vexodslogin: iterations must be 1 to 10000000\n");
            return 2;
        }
        iterations = static_cast<unsigned>(n);
        i += 2;
    }
    if (argc - i != 2) {
        std::fprintf(stderr, "usage: vexodslogin [-i ITERATIONS] ALIAS USER < password\n");
        return 2;
    }
    std::string password;
    if (!std::getline(std::cin, password)) {
        std::fprintf(stderr, "vexodslogin: no password on standard input\n");
        return 1;
    }
    if (!password.empty() && password.back() == '\r') password.pop_back();
    std::string line = datasource::make_login_line(argv[i], argv[i + 1], password, iterations);
    if (line.empty()) {
        std::fprintf(stderr, "vexodslogin: alias and user must be single words\n");
        return 1;
    }
    std::printf("%s\n", line.c_str());
    return std::fflush(stdout) == 0 ? 0 : 1;
}
