// The engine's screen and input, from the host's side: its X server's frame
// buffer read as the PC's picture, its window's place and size from the X
// server, and keys and the mouse put in through XTEST, which the X server
// delivers as a real keyboard's and mouse's events, so the engine sees no
// difference and no code of ours runs inside it.
#pragma once
#include "pc/engine_keys.hpp"
#include "pc/machine.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pc {

// Whether a DOS program's engine shows its picture on the PC's screen, where
// the window and the remote control send their keys and mouse.
inline bool engine_shown(const MachineBlock& b) {
    return is_engine_program_running(b);
}
// A Ctrl+Break or Ctrl+C sent to the engine: counted for whoever runs the
// program, which ends it when it does not end by itself.
void note_engine_break(MachineBlock& b);

// The engine's window on its screen: the picture's place and size.
struct EnginePicture {
    int x = 0, y = 0, width = 0, height = 0;
};

class EngineScreen {
  public:
    // The engine's X server of the engine's home; nullptr when none answers.
    // Watching, it reports what is drawn and how the window changes (and
    // event_fd must then be read); else each look asks the X server afresh.
    static std::unique_ptr<EngineScreen> connect(const std::string& home, bool is_watching);
    ~EngineScreen();
    EngineScreen(const EngineScreen&) = delete;
    EngineScreen& operator=(const EngineScreen&) = delete;

    // Readable when the X server has news: something drawn, a window changed.
    int event_fd() const;
    // Takes what has come; true when the picture may have changed.
    bool take_events();
    // The window the engine draws in; none before it has one.
    std::optional<EnginePicture> picture();

    // The picture, scaled to 640 x 480 as a VGA monitor fills its screen with
    // every mode, into argb; rows that differ from last time are copied, and
    // the first and last changed row are returned (-1 when none changed).
    struct Rows {
        int first = -1, last = -1;
    };
    Rows read_frame(uint32_t* argb);
    // The next read_frame gives every row, as if none had been read.
    void forget_frame() { last_.clear(); }

    // Input, as the PC's: x, y in 640 x 480.
    void key(uint8_t keycode, bool is_down);
    void keys(const std::vector<KeyEvent>& events); // each as its own event, in order
    // A key of the PC's keyboard typed on the engine's US keyboard, as a
    // typist does: each press and release sent on its own, a moment apart, so
    // that two strokes of the same key are two and not one held down. False
    // when the X server has gone.
    bool type(Key k);
    void move_pointer(int x, int y);
    void button(int button, bool is_down); // 1 left, 3 right (X's numbers)
    bool flush();                          // false when the X server has gone
    bool is_gone() const;                  // the X server has closed the connection

  private:
    EngineScreen() = default;
    bool map_frame();
    void focus_engine();
    struct X;
    std::unique_ptr<X> x_;
    std::string frame_path_;
    const uint8_t* frame_ = nullptr;
    size_t frame_size_ = 0;
    std::vector<uint32_t> last_;               // the picture's rows as last read
    int damaged_top_ = 0, damaged_bottom_ = 0; // the engine's rows drawn into since the last read
    EnginePicture last_picture_;
};

// The picture p of a frame buffer file's bytes (XWD, 24-bit true colour, as
// the engine's X server keeps it) scaled to 640 x 480 into argb; false when
// the bytes are no such file. The engine's sandbox can write the file: any
// bytes are read safely.
bool scale_frame(const uint8_t* file, size_t size, const EnginePicture& p, uint32_t* argb);

// Keys waiting in the PC's keyboard buffer typed into the engine: what was
// typed ahead while the program started is the program's, as on DOS. False
// when the X server has gone.
bool hand_over_keys(MachineBlock& b, EngineScreen& engine);

// The engine's picture of home scaled to 640 x 480 into argb (one look, for a
// screenshot); false when no engine shows one.
bool read_engine_picture(const std::string& home, uint32_t* argb);

} // namespace pc
