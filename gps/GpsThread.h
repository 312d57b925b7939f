#pragma once

namespace talvik {

class TGpsNmea;

// The reader thread of one opening of a link. The reader work fills this in.
class TGpsThread {
 public:
  virtual ~TGpsThread() = default;
};

}  // namespace talvik
