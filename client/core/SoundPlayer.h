#pragma once
// The client's one alarm sound player: plays a sound file once, without waiting for its end.
// Tests put their own player in place of the default one.

#include <QString>

#include <functional>

namespace SoundPlayer {

// "\" in the path reads as "/". A missing or empty file plays nothing; with no audio device
// nothing plays either. Nothing is reported.
void Play(const QString& path);

// Replaces the player (null: the default one, which plays through Qt Multimedia).
void SetPlayer(std::function<void(const QString& path)> player);

// The default player's sound library says each time it finds no sound server
// ("PulseAudioService: ..."): from the first play on, each such line is printed once per
// process; every other message goes on as before.
void QuietRepeatedServerLines();

}  // namespace SoundPlayer
