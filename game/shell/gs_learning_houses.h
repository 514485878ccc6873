// The learning house and the library house: their area inits.
#pragma once

#include "engine/platform/r0_application.h"
#include "learning/la_learning_house.h"
#include "learning/la_library_house.h"
