#pragma once

#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

#include "support/SysfsFixture.h"

namespace talvik::test {

// A pseudo-terminal whose device side stands for a serial device node.
class Pty {
 public:
  Pty() {
    if (openpty(&master_, &device_, nullptr, nullptr, nullptr) != 0) {
      throw std::runtime_error("openpty failed");
    }
    termios t{};
    tcgetattr(device_, &t);
    cfmakeraw(&t);
    tcsetattr(device_, TCSANOW, &t);
    path_ = ttyname(device_);
  }
  ~Pty() {
    close(device_);
    close(master_);
  }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  const std::string& Path() const { return path_; }
  int DeviceFd() const { return device_; }

 private:
  int master_ = -1;
  int device_ = -1;
  std::string path_;
};

// The machine of the port listing's examples: ttyS0 (a placeholder without
// UART), ttyS4 (a 16550A), ttyUSB0 (a USB GPS that udev's database names),
// ttyACM1 (a USB receiver known only by its own strings) and rfcomm0 (a
// Bluetooth link on a UART-attached controller).
inline void BuildExampleMachine(SysfsFixture& fx) {
  fx.AddSerial8250(0, 0);
  fx.AddSerial8250(4, 4);
  fx.AddUsbSerial("ttyUSB0", "1-1", "pl2303", "188:0", "Prolific Technology Inc.",
                  "USB-Serial Controller");
  fx.WriteUdevData("188:0",
                   "I:4262031\n"
                   "E:ID_MODEL=USB-Serial_Controller\n"
                   "E:ID_MODEL_FROM_DATABASE=PL2303 Serial Port / Mobile Action MA-8910P\n"
                   "E:ID_VENDOR=Prolific_Technology_Inc.\n");
  fx.AddUsbSerial("ttyACM1", "1-2", "cdc_acm", "166:1", "u-blox AG - www.u-blox.com",
                  "u-blox 7 - GPS/GNSS Receiver");
  fx.AddDevice("devices/platform/bt_uart", "platform", "hci_uart");
  fx.AddDevice("devices/platform/bt_uart/bluetooth/hci0", "bluetooth");
  fx.AddTty("rfcomm0", "devices/platform/bt_uart/bluetooth/hci0", "216:0");
}

}  // namespace talvik::test
