// The visitor's cookie consent, kept in three cookies for a year. Read once when the app starts and
// written through `saveConsent` (a choice) or the dialog's switches, so every view sees one answer.
import { ref } from 'vue'
import { readBoolCookie, writeBoolCookie } from './cookies'

export const CONSENT_COOKIES = {
  given: 'orvella-app-isConsentGiven',
  analytics: 'orvella-app-analytics',
  ads: 'orvella-app-ads',
} as const

export const consentGiven = ref(readBoolCookie(CONSENT_COOKIES.given))
export const analyticsAccepted = ref(readBoolCookie(CONSENT_COOKIES.analytics))
export const adsAccepted = ref(readBoolCookie(CONSENT_COOKIES.ads))

/** Whether the consent dialog is open; one flag for the whole app. */
export const consentModalOpen = ref(false)

export const openConsentModal = () => {
  consentModalOpen.value = true
}
export const closeConsentModal = () => {
  consentModalOpen.value = false
}

export function saveConsent(choice: { analytics: boolean; ads: boolean }): void {
  writeBoolCookie(CONSENT_COOKIES.given, true)
  writeBoolCookie(CONSENT_COOKIES.analytics, choice.analytics)
  writeBoolCookie(CONSENT_COOKIES.ads, choice.ads)
  consentGiven.value = true
  analyticsAccepted.value = choice.analytics
  adsAccepted.value = choice.ads
}

/** A switch of the dialog: written at once, without counting as a choice made. */
export function setAnalyticsAccepted(value: boolean): void {
  writeBoolCookie(CONSENT_COOKIES.analytics, value)
  analyticsAccepted.value = value
}

export function setAdsAccepted(value: boolean): void {
  writeBoolCookie(CONSENT_COOKIES.ads, value)
  adsAccepted.value = value
}

/** Marks the switches' current values as the visitor's choice. */
export function confirmConsent(): void {
  writeBoolCookie(CONSENT_COOKIES.given, true)
  consentGiven.value = true
}
