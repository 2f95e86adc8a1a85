// Who the user is as far as this window knows; the session itself lives on the server.
import { defineStore } from 'pinia'
import { ref } from 'vue'
import * as authApi from '../api/auth'
import { setToken } from '../api/client'
import { readBoolCookie, writeBoolCookie } from '../cookies'
import type { Consent, User } from '../records'

export const CONSENT_GIVEN = 'orvella-isConsentGiven'
export const CONSENT_ANALYTICS = 'orvella-analytics'
export const CONSENT_ADS = 'orvella-ads'

function applyConsent(consent: Consent): void {
  writeBoolCookie(CONSENT_GIVEN, true)
  writeBoolCookie(CONSENT_ANALYTICS, !!consent.analytics)
  writeBoolCookie(CONSENT_ADS, !!consent.ads)
}

async function sendConsent(): Promise<void> {
  try {
    await authApi.saveConsent({ analytics: readBoolCookie(CONSENT_ANALYTICS), ads: readBoolCookie(CONSENT_ADS) })
  } catch {
    // consent is re-sent on the next sign-in
  }
}

export const useSessionStore = defineStore('auth-user', () => {
  const user = ref<User | null>(null)
  const loading = ref(true)
  let onLogout: (() => void) | null = null

  async function fetchUser(): Promise<void> {
    loading.value = true
    try {
      const res = await authApi.currentSession()
      if (!res?.user || !res.consent) throw new Error('incomplete session answer')
      user.value = res.user
      applyConsent(res.consent)
    } catch {
      user.value = null
    } finally {
      loading.value = false
    }
  }

  async function login(email: string, password: string): Promise<void> {
    const res = await authApi.login(email, password)
    user.value = res.user
    loading.value = false
    if (res.token) await setToken(res.token)
    if (res.consent && (res.consent.analytics || res.consent.ads)) applyConsent(res.consent)
    else if (readBoolCookie(CONSENT_GIVEN)) await sendConsent()
  }

  async function register(email: string, password: string, name: string): Promise<void> {
    const res = await authApi.register(email, password, name)
    user.value = res.user
    loading.value = false
    if (res.token) await setToken(res.token)
    if (readBoolCookie(CONSENT_GIVEN)) await sendConsent()
  }

  /**
   * A new address needs `currentPassword` and only applies once the link mailed to it is followed; the
   * returned address is the one waiting for that confirmation.
   */
  async function updateProfile(body: { name?: string; email?: string; currentPassword?: string }): Promise<{ pendingEmail?: string }> {
    const res = await authApi.updateProfile(body)
    user.value = res.user
    return { pendingEmail: res.pendingEmail }
  }

  async function changePassword(currentPassword: string, newPassword: string): Promise<void> {
    const res = await authApi.changePassword(currentPassword, newPassword)
    if (res?.token) await setToken(res.token)
  }

  /** The app root installs the navigation to /login here (the store knows no router). */
  function setLogoutNavigation(fn: () => void) {
    onLogout = fn
  }

  /** The service no longer knows this session (it answered 401): sign out here without asking it. */
  async function expire(): Promise<void> {
    if (!user.value) return
    user.value = null
    loading.value = false
    await setToken(null)
    onLogout?.()
  }

  async function logout(): Promise<void> {
    try {
      await authApi.logout()
    } catch {
      // the local session is cleared regardless
    }
    await setToken(null)
    user.value = null
    loading.value = false
    onLogout?.()
  }

  return { user, loading, fetchUser, login, register, updateProfile, changePassword, expire, logout, setLogoutNavigation }
})
