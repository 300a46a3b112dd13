#include "support/node_tree.h"
