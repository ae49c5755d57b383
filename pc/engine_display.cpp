#include "pc/engine_display.hpp"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace pc {

namespace {

// Inside the sandbox: the X server's socket directory is where X clients look
// for display :0, its frame buffer and the sound server at fixed paths.
constexpr const char* kScreenInside = "/skavo/screen";
constexpr const char* kSoundInside = "/skavo/sound";

bool is_private_directory(const std::string& dir) {
    struct stat st {};
    return lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
           (st.st_mode & 077) == 0;
}

bool make_private_directory(const std::string& dir) {
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
    return is_private_directory(dir);
}

bool is_file(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

bool make_engine_home(const std::string& home) {
    // The X server makes its socket directory open to all (1777): the home
    // around it stays closed to every other user.
    if (!make_private_directory(home)) return false;
    for (const char* sub : {"/x11", "/screen"}) {
        const std::string dir = home + sub;
        struct stat st {};
        if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid())
            return false;
    }
    return true;
}

std::string engine_x_socket(const std::string& home) {
    return home + "/x11/X0";
}

std::string engine_frame_file(const std::string& home) {
    return home + "/screen/Xvfb_screen0";
}

std::string host_sound_socket() {
    if (const char* server = std::getenv("PULSE_SERVER"); server && *server) {
        const std::string named = server;
        // Only a local socket: the sandbox has no network.
        const std::string path = named.starts_with("unix:") ? named.substr(5) : named;
        struct stat st {};
        return path.starts_with("/") && stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) ? path
                                                                                             : "";
    }
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) return "";
    const std::string path = std::string(runtime) + "/pulse/native";
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) ? path : "";
}

EngineDisplay engine_display_args(const std::string& home, bool is_sounding) {
    EngineDisplay d;
    d.sandbox_args = {"--bind",
                      home + "/x11",
                      "/tmp/.X11-unix",
                      "--bind",
                      home + "/screen",
                      kScreenInside,
                      "--setenv",
                      "DISPLAY",
                      ":0",
                      "--setenv",
                      "SDL_VIDEODRIVER",
                      "x11",
                      "--setenv",
                      "SDL_VIDEO_WINDOW_POS",
                      "0,0"};
    const std::string sound = is_sounding ? host_sound_socket() : "";
    if (!sound.empty()) {
        const std::string inside = std::string(kSoundInside) + "/native";
        d.sandbox_args.insert(d.sandbox_args.end(),
                              {"--ro-bind", sound, inside, "--setenv", "PULSE_SERVER",
                               "unix:" + inside, "--setenv", "SDL_AUDIODRIVER", "pulse"});
        // The server may ask for its cookie; nothing else of the user's files goes in.
        const char* cookie = std::getenv("PULSE_COOKIE");
        const char* user_home = std::getenv("HOME");
        const std::string file = cookie && *cookie ? cookie
                                 : user_home ? std::string(user_home) + "/.config/pulse/cookie"
                                             : "";
        if (!file.empty() && is_file(file))
            d.sandbox_args.insert(d.sandbox_args.end(),
                                  {"--ro-bind", file, std::string(kSoundInside) + "/cookie",
                                   "--setenv", "PULSE_COOKIE",
                                   std::string(kSoundInside) + "/cookie"});
    } else {
        d.sandbox_args.insert(d.sandbox_args.end(), {"--setenv", "SDL_AUDIODRIVER", "dummy"});
    }
    // Its own window, the picture's size: 200-line modes come 4:3 as 640 x 480,
    // text as 640 x 400. The mouse is never grabbed: the pointer's place in the
    // window is the DOS mouse's.
    d.settings = "[sdl]\nfullscreen=false\noutput=surface\nautolock=false\n"
                 "priority=normal,normal\nwaitonerror=false\n"
                 "[render]\naspect=true\nscaler=normal2x\n"
                 "[dos]\nkeyboardlayout=none\n";
    d.settings += sound.empty() ? "[mixer]\nnosound=true\n" : "[mixer]\nnosound=false\n";
    // The X server takes clients once it has written its display number; an
    // X server that cannot start ends the sandbox before the engine starts.
    const std::string screen =
        std::to_string(kEngineScreenWidth) + "x" + std::to_string(kEngineScreenHeight) + "x24";
    d.command = {"/bin/sh", "-c",
                 "mkfifo /tmp/x-ready && "
                 "{ Xvfb :0 -nolisten tcp -noreset -nocursor -s 0 -dpms -screen 0 " +
                     screen + " -fbdir " + kScreenInside +
                     " -displayfd 3 3>/tmp/x-ready & } && "
                     "read display </tmp/x-ready && exec \"$@\"",
                 "sh"};
    return d;
}

} // namespace pc
