// The toast convention: every view reports outcomes through these.
import { useToast } from '@nuxt/ui/composables'

export type ToastColor = 'primary' | 'success' | 'warning' | 'error' | 'neutral'

export interface Notifier {
  (title: string, color: ToastColor, description?: string, icon?: string): void
}

export function useNotify(): Notifier {
  const toast = useToast()
  return (title, color, description, icon) => {
    toast.add({ title, color, description, icon })
  }
}

export function pushWarnings(notify: Notifier, results: { integrationId: string; ok: boolean; error?: string }[] | undefined): number {
  let n = 0
  for (const r of results ?? []) {
    if (r.ok) continue
    n++
    notify(`Saved locally — ${r.integrationId} sync failed`, 'warning', r.error, 'i-lucide-triangle-alert')
  }
  return n
}
