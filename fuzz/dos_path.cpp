// DOS paths of any text against a drive holding names in several cases, a
// long name, an umlaut and a nested directory: whatever the text, it resolves
// inside a drive, or is refused.
#include "fuzz/support.hpp"
#include "pc/drives.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {
void make_tree(fuzz::Pc& pc) {
    static bool is_made = false;
    if (is_made) return;
    is_made = true;
    pc.write_file('C', "SKAVO/system/icon.sys", "x");
    pc.write_file('C', "Skavo/Readme.txt", "x");
    pc.write_file('C', "a very long file name.text", "x");
    pc.write_file('C', "M\xC3\x9CLL.TXT", "x"); // MÜLL.TXT on the host
    pc.write_file('A', "DISK.TXT", "x");
}

// Below a drive's root, with no component that climbs out again.
bool is_inside(const std::string& host, const std::string& root) {
    if (host.compare(0, root.size(), root) != 0) return false;
    if (host.size() == root.size()) return true;
    if (host[root.size()] != '/') return false;
    for (size_t start = root.size() + 1; start <= host.size();) {
        const size_t end = std::min(host.find('/', start), host.size());
        const std::string_view part = std::string_view(host).substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        start = end + 1;
    }
    return true;
}

void expect_inside(fuzz::Pc& pc, const pc::HostPath& host) {
    if (host.error != pc::DosError::none) return;
    if (is_inside(host.host, pc.host_path('C', "")) || is_inside(host.host, pc.host_path('A', "")))
        return;
    std::fprintf(stderr, "resolved outside every drive: %s\n", host.host.c_str());
    std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Pc& pc = fuzz::Pc::get();
    make_tree(pc);
    fuzz::run_program([&] {
        const std::string_view text = fuzz::text_of(data, size);
        // The text as a directory to go to, then as a path from there.
        const size_t split = text.find('\n');
        const std::string_view first = text.substr(0, split);
        (void)pc::change_directory(first);
        const std::string_view path_text =
            split == std::string_view::npos ? first : text.substr(split + 1);
        if (const pc::DosPath path = pc::parse_dos_path(path_text);
            path.error == pc::DosError::none) {
            (void)pc::dos_text(path);
            expect_inside(pc, pc::resolve(path));
        }
        expect_inside(pc, pc::resolve(path_text));
        (void)pc::current_directory();
        (void)pc::matches_wildcard(first, path_text);
        (void)pc::host_name_of(path_text);
        (void)pc::dos_name_of(path_text);
    });
    return 0;
}
