// Keeps signed-out users on the public pages and signed-in users off them.
import type { User } from './records'

export function isPublicPath(path: string): boolean {
  return (
    ['/login', '/register', '/forgot-password', '/reset-password', '/confirm-email', '/verify-email', '/reports/pdf'].includes(path) ||
    path.startsWith('/invite/')
  )
}

// Mailed links a signed-in user follows too: the address confirmations are usually opened in the window
// that asked for them.
function openToSignedIn(path: string): boolean {
  return path.startsWith('/invite/') || path === '/confirm-email' || path === '/verify-email'
}

/** Where a navigation to `path` must go instead, or null to let it proceed. */
export function guardRedirect(path: string, user: User | null): string | null {
  // The widget window loads once at start and is never navigated again: sent to the sign-in page it
  // would stay there, a login form in a pill, long after the user signed in in the main window.
  if (path === '/widget') return null
  const isPublic = isPublicPath(path)
  if (!user && !isPublic) return '/login'
  if (user && isPublic && !openToSignedIn(path)) return '/'
  if (path.startsWith('/admin') && user?.isAdmin !== true) return '/'
  return null
}

export interface GuardDeps {
  user(): User | null
  loading(): boolean
  fetchUser(): Promise<void>
  fetchFlags(): Promise<void>
}

export function createGuard(deps: GuardDeps) {
  let flagsLoaded = false
  return async function guard(path: string): Promise<string | null> {
    if (deps.loading() && !deps.user()) await deps.fetchUser()
    if (deps.user() && !flagsLoaded) {
      flagsLoaded = true
      await deps.fetchFlags()
    }
    return guardRedirect(path, deps.user())
  }
}
