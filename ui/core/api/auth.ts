// The session: who is signed in, signing in and out, the profile, passwords and consent.
import type { Consent, User } from '../records'
import { apiFetch } from './client'

/** Sign-in and registration answer the user and, for the desktop host, a bearer token. */
export interface SignedIn {
  user: User
  token?: string
  consent?: Consent
}

export const currentSession = () => apiFetch<{ user?: User; consent?: Consent } | null>('/api/auth/me')

export const login = (email: string, password: string) =>
  apiFetch<SignedIn>('/api/auth/login', { method: 'POST', body: { email, password } })

export const register = (email: string, password: string, name: string) =>
  apiFetch<SignedIn>('/api/auth/register', { method: 'POST', body: { email, password, name } })

export async function logout(): Promise<void> {
  await apiFetch('/api/auth/logout', { method: 'POST' })
}

/** A new address waits for the link mailed to it; the answer names it in `pendingEmail`. */
export const updateProfile = (body: { name?: string; email?: string; currentPassword?: string }) =>
  apiFetch<{ user: User; pendingEmail?: string }>('/api/auth/me', { method: 'PUT', body })

export const confirmEmail = (token: string) => apiFetch<{ email: string }>('/api/auth/confirm-email', { method: 'POST', body: { token } })

/** Follows the link mailed at registration (or on request): the account's address counts as verified. */
export const verifyEmail = (token: string) => apiFetch<{ email: string }>('/api/auth/verify-email', { method: 'POST', body: { token } })

/** Mails a new confirmation link to the signed-in user's unconfirmed address; answers that address. */
export const resendConfirmation = () => apiFetch<{ email: string }>('/api/auth/verify-email/resend', { method: 'POST' })

/** A password change revokes the other sessions; the desktop host gets a new token. */
export const changePassword = (currentPassword: string, newPassword: string) =>
  apiFetch<{ token?: string } | null>('/api/auth/password', { method: 'PUT', body: { currentPassword, newPassword } })

export async function saveConsent(consent: Consent): Promise<void> {
  await apiFetch('/api/auth/consent', { method: 'PUT', body: { analytics: consent.analytics, ads: consent.ads } })
}

export async function forgotPassword(email: string): Promise<void> {
  await apiFetch('/api/auth/forgot-password', { method: 'POST', body: { email } })
}

export async function resetPassword(token: string, password: string): Promise<void> {
  await apiFetch('/api/auth/reset-password', { method: 'POST', body: { token, password } })
}
