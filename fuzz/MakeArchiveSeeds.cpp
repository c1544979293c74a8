// Writes a few valid archives as the fuzzer's seed corpus.
#include <fstream>
#include <iostream>

#include "platform/Archive.h"
#include "tests/support/ArchiveFixtures.h"

using namespace vd;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: MakeArchiveSeeds <folder>\n";
        return 2;
    }
    ArchiveRegistry reg;
    vdtest::registerFixtures(reg);

    auto root = std::make_shared<vdtest::Node>();
    root->name = "root";
    for (int i = 0; i < 3; ++i) {
        auto c = std::make_shared<vdtest::Node>();
        c->value = i;
        c->setParent(root);
        root->children.push_back(c);
    }
    root->children[2]->link = root->children[0];
    auto s = std::make_shared<vdtest::DerivedScalars>();
    s->extra = "x";
    s->any = ArchiveValue::Dict{{"list", ArchiveValue::List{"a", ArchiveValue::integer(1), ArchiveValue::real(0.5)}},
                                {"data", ArchiveValue::Bytes{0xF0, 0xF7}}};

    const ArchiveValue seeds[] = {root, s, ArchiveValue("text"),
                                  ArchiveValue::Dict{{"sentences", ArchiveValue::List{root, root}}}};
    int n = 0;
    // Both formats that the reader accepts.
    for (int format : {kArchiveFormat1, kArchiveFormat2}) {
        for (auto& v : seeds) {
            auto data = ArchiveWriter::archivedData(v, nullptr, reg, {}, format);
            std::ofstream(std::string(argv[1]) + "/seed" + std::to_string(n++), std::ios::binary)
                .write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
        }
    }
    return 0;
}
