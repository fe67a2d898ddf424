#include "dts.h"
