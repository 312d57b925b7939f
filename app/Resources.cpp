#include "app/Resources.h"

#include <QtCore/qglobal.h>

// Q_INIT_RESOURCE names a function of the global namespace.
static void InitTalvikResources() {
  Q_INIT_RESOURCE(resources);
  Q_INIT_RESOURCE(talvik_icons);
}

namespace talvik {

void InitResources() {
  static const bool done = (InitTalvikResources(), true);
  (void)done;
}

}  // namespace talvik
