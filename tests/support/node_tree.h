// End-to-end test fixture: a node tree in a temp directory and runs of the
// real zam binary on it.
#ifndef ZAM_TESTS_SUPPORT_NODE_TREE_H_
#define ZAM_TESTS_SUPPORT_NODE_TREE_H_

namespace zam::testing {}

#endif  // ZAM_TESTS_SUPPORT_NODE_TREE_H_
