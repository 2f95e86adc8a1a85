import { defineStore } from 'pinia'
import { ref } from 'vue'
import { apiFetch } from '../api'

export const useFeatureFlagsStore = defineStore('feature-flags', () => {
  const flags = ref<Record<string, boolean>>({})
  const loading = ref(false)

  async function fetchFlags(): Promise<void> {
    loading.value = true
    try {
      const res = await apiFetch<Record<string, boolean>>('/api/feature-flags')
      flags.value = res && typeof res === 'object' ? res : {}
    } catch {
      flags.value = {}
    } finally {
      loading.value = false
    }
  }

  function isEnabled(key: string): boolean {
    return flags.value[key] === true
  }

  return { flags, loading, fetchFlags, isEnabled }
})
