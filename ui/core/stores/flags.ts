import { defineStore } from 'pinia'
import { ref } from 'vue'
import { featureFlags } from '../api/flags'

export const useFeatureFlagsStore = defineStore('feature-flags', () => {
  const flags = ref<Record<string, boolean>>({})
  const loading = ref(false)

  async function fetchFlags(): Promise<void> {
    loading.value = true
    try {
      flags.value = await featureFlags()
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
