// Sound files for programs: a WAV file a DOS path names, played to its end.
// Its own library (skavo_sound), so that only a program that plays links the
// host's sound library.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// A start-up chime is a few seconds; a longer file is refused unread.
inline constexpr size_t kMaxSoundBytes = 16 * 1024 * 1024;

// Returns when the sound is over. Without a sound device it waits as long as
// the sound lasts, silently. "" when played or waited out, else the words
// that say why not (the error stop's, or "keine WAV-Datei").
std::string play_sound_file(std::string_view dos_path);
