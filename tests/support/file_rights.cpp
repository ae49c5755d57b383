// CI runs the tests as root. Without the right to override file permissions,
// root meets a read-only file or directory as every other user does, so the
// tests of read-only drives run there too. Every program a test starts
// inherits the loss.
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

struct WithoutFileOverride {
    WithoutFileOverride() {
        if (geteuid() != 0) return;
        const int rights[] = {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH};
        for (int right : rights) prctl(PR_CAPBSET_DROP, right, 0, 0, 0);
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2]{};
        if (syscall(SYS_capget, &header, data) != 0) return;
        for (int right : rights) {
            const unsigned bit = 1u << (right % 32);
            data[right / 32].effective &= ~bit;
            data[right / 32].permitted &= ~bit;
            data[right / 32].inheritable &= ~bit;
        }
        syscall(SYS_capset, &header, data);
    }
} without_file_override;

} // namespace
