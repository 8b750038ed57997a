// The common services, compiled into both the file manager and the viewer library.
#pragma once
#include "common/cfgstream.h"
#include "common/hist.h"
#include "common/lineinput.h"
#include "common/picklist.h"
#include "common/messages.h"
#include "common/trace.h"
#include "common/numfmt.h"
