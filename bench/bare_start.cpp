// The floor of a whole program run: a C++ program that starts and exits.
int main() {
  return 0;
}
