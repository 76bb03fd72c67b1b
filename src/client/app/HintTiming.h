// How long the pointer rests before a widget's hint shows, and how long the hint stays: the same for every window
// of the program, whatever the platform's style would choose.
#pragma once

class QApplication;

namespace kel {

/// The pointer rests this long on a widget before its hint shows.
inline constexpr int HintPauseMs = 300;
/// A hint shows this long, unless the pointer leaves first.
inline constexpr int HintHidePauseMs = 7000;

/// Gives the application's hints their pause and their time on screen. Call once, after the application object
/// exists; the application owns what it installs. A second call changes nothing.
void InstallHintTiming(QApplication& app);

} // namespace kel
