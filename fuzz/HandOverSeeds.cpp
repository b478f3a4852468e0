// Writes the seeds of fuzz_handover with the hand-over's own encoder: fuzz_handover_seeds <corpus folder>.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "app/frames/SingleInstanceMessage.h"

namespace {

// Encodes the words and writes them in one go. A file that cannot be opened leaves the stream
// failed, so nothing is written and false comes back; the folder is not created here.
bool Save(const std::string& folder, const std::string& name, const std::vector<std::string>& words) {
    std::ofstream file(folder + "/" + name, std::ios::binary);
    file << handover::Encode(words);
    return file.good();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_handover_seeds <corpus folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    bool ok = true;
    // &= calls Save whatever ok already holds, so one failed seed does not stop the others.
    ok &= Save(folder, "come-forward", {});
    ok &= Save(folder, "one-score", {"/home/user/Scores/Sonata in C.enf"});
    ok &= Save(folder, "recognize", {"-r"});
    ok &= Save(folder, "several-files", {"/tmp/a.enf", "/tmp/b.MID", "/tmp/page 1.tif", "/tmp/noextension"});
    return ok ? 0 : 1;
}
