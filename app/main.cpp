#include <cstdio>

int main() {
  std::fputs("Talvik Time : la fenetre n'existe pas encore.\n", stderr);
  return 0;
}
