#include <cstdio>

int main() {
  std::fputs("Purrwick: the desktop program is not assembled yet.\n", stderr);
  return 1;
}
