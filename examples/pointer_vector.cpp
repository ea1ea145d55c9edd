// The pointer vector: a growable array of untyped pointers with a cursor.
#include <OrboDaredi/OrboDaredi.h>

#include <cstdio>

int main() {
  static int clips[40];
  CQVPVector8 vector;  // the first 7 items live inside the object
  for (int& clip : clips) vector.AddObject(&clip);  // then it moves to the heap
  vector.CutObject(&clips[0]);                      // keeps the order of the rest
  vector.DelObject(&clips[1]);                      // the last item fills the gap

  int sum = 0;
  vector.Reset();
  while (void* item = vector.Next()) sum += static_cast<int>(static_cast<int*>(item) - clips);
  // QVULONG is unsigned long on Windows: %u wants the cast there.
  std::printf("%u items, index of clip 5: %u\n", static_cast<unsigned>(vector.GetObjectCount()),
              static_cast<unsigned>(vector.GetIndex(&clips[5])));
  // The vector owns its array, never the clips; nothing to free here.
  return vector.GetObjectCount() == 38 && sum == 39 * 40 / 2 - 1 ? 0 : 1;
}
