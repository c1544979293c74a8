#pragma once
// Writes one seed into its folder whole or not at all, under a hidden name
// first and then renamed: a replay may read the folder while another test
// run writes it again, and must never meet half a file.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace fuzzseeds {

inline bool writeSeed(const std::string& folder, const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const std::string path = folder + "/" + name;
    const std::string part = folder + "/." + name + "." + std::to_string(::getpid());
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (!out.flush()) {
            std::remove(part.c_str());
            return false;
        }
    }
    return std::rename(part.c_str(), path.c_str()) == 0;
}

}  // namespace fuzzseeds
