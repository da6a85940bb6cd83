// Runs the dimension hierarchy builder over an HDT file: hie_bench IN OUT.
#include <fstream>
#include <iostream>

#include "core/output_stream.h"
#include "render/hie_builder.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: hie_bench IN OUT\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    auto out = OutputStream::open(argv[2], "w");
    if (!in || !out) {
        std::cerr << "cannot open the files\n";
        return 1;
    }
    int rc = genHieFile(in, out.get(), "All", 0, '@');
    out->close();
    return rc == 0 ? 0 : 1;
}
