#include "editor/kado.h"

TRV_BEGIN
void KadoMain() {}
TRV_END
