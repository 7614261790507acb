// The global model descriptor, zero-initialised until start-up binds it.
#include "model/mesh_group.h"

mesh_group zorvi;
