#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/FormMain.h"
#include "gps/GpsNmea.h"
#include "timekeepers/TimeKeeper.h"

class QApplication;
class QObject;

namespace talvik {

// What the program runs on: the system's own layers in the program, fakes
// and fixtures in tests. The window's share, and the serial device table
// the GPS link lists and opens ports from; the notice shown at start (what
// keeps the user from setting the clock, a time service of the system),
// asked for once the window exists, since its facts may take a moment to
// come: none when it gives an empty text, or is empty itself.
struct TProgramPlatform {
  TFormPlatform Window;
  TSerialDeviceTable Devices;
  std::function<std::string()> Notice = {};
  // Runs `show`, the notice's showing, once its facts are in (the system
  // bus's answer), through the event loop, and not once `context` is gone;
  // empty: as soon as the loop runs.
  std::function<void(QObject* context, std::function<void()> show)> WhenNoticeReady = {};
  // The service that keeps the clock, read with the notice's facts: the
  // window tells it with the first setting it will undo.
  std::function<std::optional<TTimeKeeper>()> Keeper = {};
};

// The program from its application object on, in this order: the GPS link
// (GpsNmea, created before the application object) gets the user
// interface's hand-over, event pump and dialogs, and the window a watch on
// that device table (unless it brings its own); the style is looked for
// (its error shown); the window is created, the style coming into force as
// soon as its controls exist, and becomes FormMain; the window shows and the
// event loop runs until it is closed, the start-up notice, if there is one,
// shown over the window as soon as the loop runs. Then the link is released while the window still exists (its
// stop event reaches the live window), and the window goes last. Returns
// the event loop's status.
int RunTalvikTime(QApplication& app, TProgramPlatform platform);

}  // namespace talvik
