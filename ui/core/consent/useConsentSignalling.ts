// Outside the desktop host, with an analytics id: the service is loaded at start and told the visitor's
// consent then and on every change.
import { watch } from 'vue'
import { analyticsConfigured, signalConsent } from '../analytics'
import { isDesktopHost } from '../bridge'
import { adsAccepted, analyticsAccepted } from '../consent'

/** Whether the banner and dialog belong in this window at all. */
export const consentUiActive = () => !isDesktopHost() && analyticsConfigured()

export function useConsentSignalling() {
  if (!consentUiActive()) return
  watch(analyticsAccepted, () => signalConsent(analyticsAccepted.value, adsAccepted.value), { immediate: true })
  watch(adsAccepted, () => signalConsent(analyticsAccepted.value, adsAccepted.value))
}
