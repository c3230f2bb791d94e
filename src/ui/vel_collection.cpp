/*
 * Removes and destroys every owned item, then signals Changed once.
 */
#include "ui/vel_collection.h"

void TVelCollection::Clear() {
  items_.clear();
  emit Changed();
}
