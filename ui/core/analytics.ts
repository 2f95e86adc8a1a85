// The web analytics service, present only in builds given an analytics id. Nothing is loaded or sent
// otherwise. Commands queue until the script has arrived, as the service's own loader does.
import { runtimeConfig } from './config'

type Clarity = ((...args: unknown[]) => void) & { q?: unknown[][] }

declare global {
  interface Window {
    clarity?: Clarity
  }
}

export type StorageConsent = 'granted' | 'denied'

export const ANALYTICS_SCRIPT_BASE = 'https://www.clarity.ms/tag/'

export function analyticsConfigured(): boolean {
  return runtimeConfig.analyticsId.trim() !== ''
}

let loaded = false

/** Adds the service's script once; false when this build has no analytics id. */
export function loadAnalytics(): boolean {
  if (!analyticsConfigured() || typeof document === 'undefined') return false
  if (loaded) return true
  loaded = true
  const queue: Clarity = window.clarity ?? Object.assign((...args: unknown[]) => void (queue.q ??= []).push(args), { q: [] as unknown[][] })
  window.clarity = queue
  const script = document.createElement('script')
  script.async = true
  script.src = ANALYTICS_SCRIPT_BASE + encodeURIComponent(runtimeConfig.analyticsId.trim())
  document.head.appendChild(script)
  return true
}

/** Tells the service what the visitor allowed; nothing without an analytics id. */
export function signalConsent(analytics: boolean, ads: boolean): void {
  if (!loadAnalytics()) return
  const state = (v: boolean): StorageConsent => (v ? 'granted' : 'denied')
  window.clarity?.('consentv2', { analytics_Storage: state(analytics), ad_Storage: state(ads) })
}
