// The page's colour mode, shared by every view. Each separate useColorMode() rewrites the root's class and
// forces a style recalculation of the whole document as it starts; on a calendar week with hundreds of
// blocks that alone cost several hundred milliseconds per view switch.
import { computed } from 'vue'
import { createSharedComposable, useColorMode } from '@vueuse/core'

export const useAppColorMode = createSharedComposable(() => useColorMode())

/** Whether the page is drawn dark (the chosen mode, or the system's when set to follow it). */
export function useIsDark() {
  const { state } = useAppColorMode()
  return computed(() => state.value === 'dark')
}
