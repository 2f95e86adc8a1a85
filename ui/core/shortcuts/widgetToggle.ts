// The floating widget's toggle, handed in by the widget manager once it has switched the widget on
// in this window. Without it the widget shortcut is not offered and does nothing.
import { shallowRef } from 'vue'

type Toggle = () => unknown

const slot = shallowRef<Toggle | null>(null)

export function provideWidgetToggle(toggle: Toggle): () => void {
  slot.value = toggle
  return () => {
    if (slot.value === toggle) slot.value = null
  }
}

export function widgetToggle(): Toggle | null {
  return slot.value
}
