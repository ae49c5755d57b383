// skavo ctl's command line of any words: the input's lines are the arguments
// after "ctl". Only the check runs; no PC is touched.
#include "launcher/launcher.hpp"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> words{"ctl"};
    std::string word;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '\n') {
            words.push_back(word);
            word.clear();
        } else {
            word += char(data[i]);
        }
    }
    words.push_back(word);
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    std::string message;
    const int status = launcher::check_ctl_arguments(int(words.size()), argv.data(), message);
    // A refusal always says why.
    if (status != 0 && message.empty()) std::abort();
    return 0;
}
