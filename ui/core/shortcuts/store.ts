// The shortcut settings of this window ("orvella-shortcut-settings") and the help dialog's state.
import { defineStore } from 'pinia'
import { computed, ref } from 'vue'
import {
  defaultKey,
  readStoredKeys,
  SHORTCUT_DEFINITIONS,
  SHORTCUT_SETTINGS_KEY,
  writeStoredKeys,
  type ShortcutDefinition,
  type ShortcutId,
} from './definitions'

function storage(): Storage | null {
  try {
    return typeof localStorage === 'undefined' ? null : localStorage
  } catch {
    return null
  }
}

function load(): Record<ShortcutId, string> {
  let raw: string | null
  try {
    raw = storage()?.getItem(SHORTCUT_SETTINGS_KEY) ?? null
  } catch {
    raw = null
  }
  return readStoredKeys(raw)
}

export const useShortcutSettingsStore = defineStore('shortcut-settings', () => {
  const keys = ref(load())

  const shortcuts = computed<ShortcutDefinition[]>(() => SHORTCUT_DEFINITIONS.map((d) => ({ ...d, key: keys.value[d.id] })))
  const appShortcuts = computed(() => shortcuts.value.filter((s) => !s.global))
  const globalShortcuts = computed(() => shortcuts.value.filter((s) => s.global))

  function persist() {
    try {
      storage()?.setItem(SHORTCUT_SETTINGS_KEY, writeStoredKeys(keys.value))
    } catch {
      // a full or blocked storage keeps the choice for this session only
    }
  }

  function update(id: string, key: string) {
    if (!SHORTCUT_DEFINITIONS.some((d) => d.id === id)) return
    keys.value = { ...keys.value, [id]: key }
    persist()
  }

  function reset() {
    keys.value = readStoredKeys(null)
    persist()
  }

  function getKey(id: string): string {
    return (keys.value as Record<string, string>)[id] ?? ''
  }

  return { shortcuts, appShortcuts, globalShortcuts, update, reset, getKey, getDefaultKey: defaultKey }
})

export const useShortcutsHelpStore = defineStore('shortcuts-help', () => {
  const open = ref(false)
  return { open }
})
